// The standard command header: the console and database commands written
// over the runtime's functions. Read before every source file (and by
// #include "std.ch"). A later rule is tried before an earlier one, so each
// general form comes first and its special forms after it.
#include "compiler/compiler.h"

namespace xrt {
namespace {

// Holds, as one block of text, the preprocessor rules that turn console, screen, database, index,
// memory-variable and data-entry commands into runtime function calls, and hands that text out
// through a single accessor. Nothing is parsed here: the accessor returns a view of constant
// characters, and the rules take effect when the preprocessor reads them. Some results contain
// commands themselves, so one statement may be rewritten more than once before it is plain code.
// There is no mutable state, and the position of a rule in the text is part of its meaning.
constexpr char kHeader[] = R"(
/* ::name is a message to the object the method runs for */
#xtranslate ::                     => QSELF():

/* Console */
#command ? [<list,...>]            => QOUT( <list> )
#command ?? [<list,...>]           => QQOUT( <list> )
#command ?                         => QOUT( "" )
#command QUIT                      => __QUIT()
#command CANCEL                    => __QUIT()
#command WAIT [<msg>]              => __WAIT( <msg> )
#command WAIT [<msg>] TO <v>       => <v> := __WAIT( <msg> )
#command ACCEPT [<msg>] TO <v>     => <v> := __ACCEPT( <msg> )
#command INPUT [<msg>] TO <v>      => <v> := &( __ACCEPT( <msg> ) )
#command STORE <value> TO <v1> [, <vN>]  => <v1> := [ <vN> := ] <value>
#command RELEASE <v1> [, <vN>]     => <v1> := NIL [; <vN> := NIL]
#command RELEASE ALL               =>

/* Screen, keyboard and console devices */
#command CLS                           => __CLS()
#command CLEAR SCREEN                  => __CLS()
#command CLEAR                         => __CLS()
#command @ <r>, <c>                    => Scroll( <r>, <c>, <r> ) ; SetPos( <r>, <c> )
#command @ <r>, <c> CLEAR              => Scroll( <r>, <c> ) ; SetPos( <r>, <c> )
#command @ <r>, <c> CLEAR TO <r2>, <c2> => Scroll( <r>, <c>, <r2>, <c2> ) ; SetPos( <r>, <c> )
#command @ <r>, <c> SAY <x> [COLOR <clr>] => DevPos( <r>, <c> ) ; DevOut( <x> [, <clr>] )
#command @ <r>, <c> SAY <x> PICTURE <p> [COLOR <clr>] => DevPos( <r>, <c> ) ; DevOutPict( <x>, <p> [, <clr>] )
#command @ <t>, <l>, <b>, <r> BOX <s> [COLOR <clr>] => DispBox( <t>, <l>, <b>, <r>, <s> [, <clr>] )
#command @ <t>, <l> TO <b>, <r> [COLOR <clr>] => DispBox( <t>, <l>, <b>, <r>, 1 [, <clr>] )
#command @ <t>, <l> TO <b>, <r> DOUBLE [COLOR <clr>] => DispBox( <t>, <l>, <b>, <r>, 2 [, <clr>] )
#command SAVE SCREEN TO <v>            => <v> := SaveScreen( 0, 0, MaxRow(), MaxCol() )
#command SAVE SCREEN                   => __XSaveScreen()
#command RESTORE SCREEN FROM <v>       => RestScreen( 0, 0, MaxRow(), MaxCol(), <v> )
#command RESTORE SCREEN                => __XRestScreen()
#command SET COLOR TO [<*spec*>]       => SetColor( <(spec)> )
#command SET COLOUR TO [<*spec*>]      => SetColor( <(spec)> )
#command SET COLOR TO                  => SetColor( "" )
#command SET COLOUR TO                 => SetColor( "" )
#command SET CURSOR <x:ON,OFF,&>       => SetCursor( IIF( Upper( <(x)> ) == "ON", 1, 0 ) )
#command SET CURSOR (<x>)              => SetCursor( IIF( <x>, 1, 0 ) )
#command SET TYPEAHEAD TO <n>          => Set( 14, <n> )
#command SET CONSOLE <x:ON,OFF,&>      => Set( 17, <(x)> )
#command SET CONSOLE (<x>)             => Set( 17, <x> )
#command SET BELL <x:ON,OFF,&>         => Set( 26, <(x)> )
#command SET BELL (<x>)                => Set( 26, <x> )
#command SET INTENSITY <x:ON,OFF,&>    => Set( 31, <(x)> )
#command SET INTENSITY (<x>)           => Set( 31, <x> )
#command SET SCOREBOARD <x:ON,OFF,&>   => Set( 32, <(x)> )
#command SET SCOREBOARD (<x>)          => Set( 32, <x> )
#command SET KEY <n> TO <proc>         => SetKey( <n>, {|p, l, v| <proc>( p, l, v )} )
#command SET KEY <n> TO                => SetKey( <n>, NIL )
#command KEYBOARD <x>                  => __Keyboard( <x> )
#command CLEAR TYPEAHEAD               => __Keyboard()
#command SET ALTERNATE <x:ON,OFF,&>    => Set( 18, <(x)> )
#command SET ALTERNATE (<x>)           => Set( 18, <x> )
#command SET ALTERNATE TO              => Set( 19, "" )
#command SET ALTERNATE TO <(f)> [<add: ADDITIVE>] => Set( 19, <(f)>, <.add.> )
#command SET PRINTER <x:ON,OFF,&>      => Set( 23, <(x)> )
#command SET PRINTER (<x>)             => Set( 23, <x> )
#command SET PRINTER TO                => Set( 24, "" )
#command SET PRINTER TO <(f)> [<add: ADDITIVE>] => Set( 24, <(f)>, <.add.> )
#command SET DEVICE TO SCREEN          => Set( 20, "SCREEN" )
#command SET DEVICE TO PRINTER         => Set( 20, "PRINTER" )
#command SET MARGIN TO <n>             => Set( 25, <n> )
#command SET MARGIN TO                 => Set( 25, 0 )
#command EJECT                         => __Eject()

/* Settings */
#command SET EXACT <x:ON,OFF,&>        => SET( 1, <(x)> )
#command SET EXACT (<x>)               => SET( 1, <x> )
#command SET FIXED <x:ON,OFF,&>        => SET( 2, <(x)> )
#command SET FIXED (<x>)               => SET( 2, <x> )
#command SET DECIMALS TO <n>           => SET( 3, <n> )
#command SET DECIMALS TO               => SET( 3, 0 )
#command SET DATE FORMAT [TO] <f>      => SET( 4, <f> )
#command SET DATE [TO] AMERICAN        => SET( 4, "mm/dd/yy" )
#command SET DATE [TO] USA             => SET( 4, "mm-dd-yy" )
#command SET DATE [TO] ANSI            => SET( 4, "yy.mm.dd" )
#command SET DATE [TO] BRITISH         => SET( 4, "dd/mm/yy" )
#command SET DATE [TO] FRENCH          => SET( 4, "dd/mm/yy" )
#command SET DATE [TO] GERMAN          => SET( 4, "dd.mm.yy" )
#command SET DATE [TO] ITALIAN         => SET( 4, "dd-mm-yy" )
#command SET DATE [TO] JAPANESE        => SET( 4, "yy/mm/dd" )
#command SET EPOCH TO <n>              => SET( 5, <n> )
#command SET PATH TO <*p*>             => SET( 6, <(p)> )
#command SET PATH TO                   => SET( 6, "" )
#command SET DEFAULT TO <(p)>          => SET( 7, <(p)> )
#command SET DEFAULT TO                => SET( 7, "" )
#command SET CONNECTION TO <x>         => PGCONNECT( <x> )
#command SET CONNECTION TO             => PGCONNECT( "" )
#command SET EXCLUSIVE <x:ON,OFF,&>    => SET( 8, <(x)> )
#command SET EXCLUSIVE (<x>)           => SET( 8, <x> )
#command SET SOFTSEEK <x:ON,OFF,&>     => SET( 9, <(x)> )
#command SET SOFTSEEK (<x>)            => SET( 9, <x> )
#command SET DELETED <x:ON,OFF,&>      => SET( 11, <(x)> )
#command SET DELETED (<x>)             => SET( 11, <x> )

/* Work areas */
#command USE                           => DBCLOSEAREA()
#command USE <(db)> [VIA <rdd>] [ALIAS <a>] [<new: NEW>] [<ex: EXCLUSIVE>] [<sh: SHARED>] [<ro: READONLY>] [INDEX <(index1)> [, <(indexN)>]] ;
      => DBUSEAREA( <.new.>, <rdd>, <(db)>, <(a)>, IF( <.sh.> .OR. <.ex.>, !<.ex.>, NIL ), <.ro.> ) ;
         [; DBSETINDEX( <(index1)> )] [; DBSETINDEX( <(indexN)> )]
#command SELECT <(area)>               => DBSELECTAREA( <(area)> )
#command CLOSE                         => DBCLOSEAREA()
#command CLOSE <(a)>                   => <a>->( DBCLOSEAREA() )
#command CLOSE DATABASES               => DBCLOSEALL()
#command CLOSE ALL                     => DBCLOSEALL()
#command CLOSE INDEXES                 => ORDLISTCLEAR()
#command COMMIT                        => DBCOMMITALL()
#command UNLOCK                        => DBUNLOCK()
#command UNLOCK ALL                    => DBUNLOCKALL()

/* Moving */
#command GO <n>                        => DBGOTO( <n> )
#command GOTO <n>                      => DBGOTO( <n> )
#command GO TOP                        => DBGOTOP()
#command GOTO TOP                      => DBGOTOP()
#command GO BOTTOM                     => DBGOBOTTOM()
#command GOTO BOTTOM                   => DBGOBOTTOM()
#command SKIP                          => DBSKIP( 1 )
#command SKIP <n>                      => DBSKIP( <n> )
#command SKIP ALIAS <a>                => <a>->( DBSKIP( 1 ) )
#command SKIP <n> ALIAS <a>            => <a>->( DBSKIP( <n> ) )
#command SEEK <key> [<soft: SOFTSEEK>] [<last: LAST>] ;
      => DBSEEK( <key>, IF( <.soft.>, .T., NIL ), IF( <.last.>, .T., NIL ) )
#command FIND <*text*>                 => DBSEEK( <(text)> )
#command LOCATE [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] ;
      => __DBLOCATE( <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command CONTINUE                      => __DBCONTINUE()

/* Changing records */
#command APPEND BLANK                  => DBAPPEND()
#command REPLACE [<f1> WITH <x1> [, <fN> WITH <xN>]] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] ;
      => DBEVAL( {|| _FIELD-><f1> := <x1> [, _FIELD-><fN> := <xN>]}, <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command REPLACE <f1> WITH <x1> [, <fN> WITH <xN>] ;
      => _FIELD-><f1> := <x1> [; _FIELD-><fN> := <xN>]
#command DELETE [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] ;
      => DBEVAL( {|| DBDELETE()}, <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command DELETE                        => DBDELETE()
#command RECALL [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] ;
      => DBEVAL( {|| DBRECALL()}, <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command RECALL                        => DBRECALL()
#command PACK                          => DBPACK()
#command ZAP                           => DBZAP()
#command APPEND FROM <(f)> [FIELDS <fields,...>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] [VIA <rdd>] ;
      => __DBAPP( <(f)>, { <(fields)> }, <{for}>, <{while}>, <next>, <rec>, <.rest.>, <rdd> )
#command COPY TO <(f)> [FIELDS <fields,...>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] [VIA <rdd>] ;
      => __DBCOPY( <(f)>, { <(fields)> }, <{for}>, <{while}>, <next>, <rec>, <.rest.>, <rdd> )
#command SORT TO <(f)> ON <fields,...> [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] ;
      => __DBSORT( <(f)>, { <(fields)> }, <{for}>, <{while}>, <next>, <rec>, <.rest.> )

/* Totals and listings */
#command COUNT [TO <v>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] ;
      => <v> := 0 ; DBEVAL( {|| <v> := <v> + 1}, <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command SUM <x1> [, <xN>] TO <v1> [, <vN>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] ;
      => <v1> := [ <vN> := ] 0 ; ;
         DBEVAL( {|| <v1> := <v1> + <x1> [, <vN> := <vN> + <xN>]}, <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command AVERAGE <x1> [, <xN>] TO <v1> [, <vN>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] ;
      => M->__AVGCOUNT := 0 ; <v1> := [ <vN> := ] 0 ; ;
         DBEVAL( {|| M->__AVGCOUNT := M->__AVGCOUNT + 1, <v1> := <v1> + <x1> [, <vN> := <vN> + <xN>]}, ;
                 <{for}>, <{while}>, <next>, <rec>, <.rest.> ) ; ;
         <v1> := IF( M->__AVGCOUNT == 0, 0, <v1> / M->__AVGCOUNT ) [; <vN> := IF( M->__AVGCOUNT == 0, 0, <vN> / M->__AVGCOUNT )]
#command LIST [<list,...>] [<off: OFF>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] ;
      => __DBLIST( <.off.>, { <{list}> }, .T., <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command DISPLAY [<list,...>] [<off: OFF>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [<all: ALL>] ;
      => __DBLIST( <.off.>, { <{list}> }, <.all.>, <{for}>, <{while}>, <next>, <rec>, <.rest.> )

/* Indexes */
#command INDEX ON <key> [TAG <(tag)>] TO <(file)> [FOR <for>] [<u: UNIQUE>] [<d: DESCENDING>] ;
      => ORDCONDSET( <"for">, <{for}>, .T., NIL, NIL, NIL, RECNO(), NIL, NIL, .F., <.d.> ) ; ;
         ORDCREATE( <(file)>, <(tag)>, <"key">, <{key}>, <.u.> )
#command INDEX ON <key> TAG <(tag)> [TO <(file)>] [FOR <for>] [<u: UNIQUE>] [<d: DESCENDING>] ;
      => ORDCONDSET( <"for">, <{for}>, .T., NIL, NIL, NIL, RECNO(), NIL, NIL, .F., <.d.> ) ; ;
         ORDCREATE( <(file)>, <(tag)>, <"key">, <{key}>, <.u.> )
#command SET INDEX TO [<(i1)> [, <(iN)>]] [<add: ADDITIVE>] ;
      => IIF( !<.add.>, ORDLISTCLEAR(), NIL ) [; ORDLISTADD( <(i1)> )] [; ORDLISTADD( <(iN)> )]
#command SET ORDER TO <n>              => ORDSETFOCUS( <n> )
#command SET ORDER TO TAG <(t)>        => ORDSETFOCUS( <(t)> )
#command SET ORDER TO                  => ORDSETFOCUS( 0 )
#command REINDEX                       => ORDLISTREBUILD()

/* Filters and relations */
#command SET FILTER TO <x>             => DBSETFILTER( <{x}>, <"x"> )
#command SET FILTER TO                 => DBCLEARFILTER()
#command SET RELATION [<add: ADDITIVE>] TO <key1> INTO <(a1)> [, [TO] <keyN> INTO <(aN)>] ;
      => IIF( !<.add.>, DBCLEARRELATION(), NIL ) ; ;
         DBSETRELATION( <(a1)>, <{key1}>, <"key1"> ) [; DBSETRELATION( <(aN)>, <{keyN}>, <"keyN"> )]
#command SET RELATION TO               => DBCLEARRELATION()

/* Language: settings without a number, the dot-prompt switches, files */
#command SET CENTURY <x:ON,OFF,&>      => __SETCENTURY( <(x)> )
#command SET CENTURY (<x>)             => __SETCENTURY( <x> )
#command SET DATE [TO] AMERICAN        => SET( 4, __DATEFORMAT( "mm/dd/yy" ) )
#command SET DATE [TO] USA             => SET( 4, __DATEFORMAT( "mm-dd-yy" ) )
#command SET DATE [TO] ANSI            => SET( 4, __DATEFORMAT( "yy.mm.dd" ) )
#command SET DATE [TO] BRITISH         => SET( 4, __DATEFORMAT( "dd/mm/yy" ) )
#command SET DATE [TO] FRENCH          => SET( 4, __DATEFORMAT( "dd/mm/yy" ) )
#command SET DATE [TO] GERMAN          => SET( 4, __DATEFORMAT( "dd.mm.yy" ) )
#command SET DATE [TO] ITALIAN         => SET( 4, __DATEFORMAT( "dd-mm-yy" ) )
#command SET DATE [TO] JAPANESE        => SET( 4, __DATEFORMAT( "yy/mm/dd" ) )
#command SET EPOCH TO                  => SET( 5, 1900 )
#command SET UNIQUE <x:ON,OFF,&>       => SET( 10, <(x)> )
#command SET UNIQUE (<x>)              => SET( 10, <x> )
#command SET TALK <x:ON,OFF,&>         => __SETOPTION( "TALK", <(x)> )
#command SET TALK (<x>)                => __SETOPTION( "TALK", <x> )
#command SET HEADING <x:ON,OFF,&>      => __SETOPTION( "HEADING", <(x)> )
#command SET HEADING (<x>)             => __SETOPTION( "HEADING", <x> )
#command SET SAFETY <x:ON,OFF,&>       => __SETOPTION( "SAFETY", <(x)> )
#command SET SAFETY (<x>)              => __SETOPTION( "SAFETY", <x> )
#command SET STATUS <x:ON,OFF,&>       => __SETOPTION( "STATUS", <(x)> )
#command SET STATUS (<x>)              => __SETOPTION( "STATUS", <x> )
#command SET ECHO <x:ON,OFF,&>         => __SETOPTION( "ECHO", <(x)> )
#command SET STEP <x:ON,OFF,&>         => __SETOPTION( "STEP", <(x)> )
#command SET MENU <x:ON,OFF,&>         => __SETOPTION( "MENU", <(x)> )
#command SET HELP <x:ON,OFF,&>         => __SETOPTION( "HELP", <(x)> )
#command SET CARRY <x:ON,OFF,&>        => __SETOPTION( "CARRY", <(x)> )
#command SET DOHISTORY <x:ON,OFF,&>    => __SETOPTION( "DOHISTORY", <(x)> )
#command SET CLOCK <x:ON,OFF,&>        => __SETOPTION( "CLOCK", <(x)> )
#command SET TRACE <x:ON,OFF,&>        => __SETOPTION( "TRACE", <(x)> )
#command SET DEBUG <x:ON,OFF,&>        => SET( 13, <(x)> )
#command SET CODEPAGE TO <n>           => SETCODEPAGE( <n> )
#command SET TRANSLATE <x:ON,OFF,&>    => SETTRANSLATE( <(x)> )
#command SET PROCEDURE TO [<f>]        =>
#command SET FORMAT TO <proc>          => __SETFORMAT( {|| <proc>()} )
#command SET FORMAT TO                 => __SETFORMAT( NIL )
#command SET LIBRARY TO [<f>]          =>
#command SET RELATION TO <key1> INTO <(a1)> [, [TO] <keyN> INTO <(aN)>] ADDITIVE ;
      => DBSETRELATION( <(a1)>, <{key1}>, <"key1"> ) [; DBSETRELATION( <(aN)>, <{keyN}>, <"keyN"> )]
#command SET ORDER TO TAG <(t)> OF <(bag)>  => ORDSETFOCUS( <(t)>, <(bag)> )
#command SET ORDER TO <n> IN <(a)>     => <a>->( ORDSETFOCUS( <n> ) )
#command SAVE [ALL] TO <(f)>            => __MSAVE( <(f)>, "*", .T. )
#command SAVE TO <(f)> ALL LIKE <(p)>    => __MSAVE( <(f)>, <(p)>, .T. )
#command SAVE TO <(f)> ALL EXCEPT <(p)>  => __MSAVE( <(f)>, <(p)>, .F. )
#command SAVE ALL LIKE <(p)> TO <(f)>    => __MSAVE( <(f)>, <(p)>, .T. )
#command SAVE ALL EXCEPT <(p)> TO <(f)>  => __MSAVE( <(f)>, <(p)>, .F. )
#command RESTORE FROM <(f)> [<a: ADDITIVE>] => __MRESTORE( <(f)>, <.a.> )
#command RELEASE ALL                   => __MRELEASE( "*", .T. )
#command RELEASE ALL LIKE <(p)>          => __MRELEASE( <(p)>, .T. )
#command RELEASE ALL EXCEPT <(p)>        => __MRELEASE( <(p)>, .F. )
#command CLEAR MEMORY                  => __MCLEAR()
#command COPY TO <(f)> [FIELDS <fields,...>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] SDF ;
      => __DBSDF( .T., <(f)>, { <(fields)> }, <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command COPY TO <(f)> [FIELDS <fields,...>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] DELIMITED [WITH <(d)>] ;
      => __DBDELIM( .T., <(f)>, <(d)>, { <(fields)> }, <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command COPY TO <(f)> SDF [FIELDS <fields,...>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] ;
      => __DBSDF( .T., <(f)>, { <(fields)> }, <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command COPY TO <(f)> DELIMITED [WITH <(d)>] [FIELDS <fields,...>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] ;
      => __DBDELIM( .T., <(f)>, <(d)>, { <(fields)> }, <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command APPEND FROM <(f)> [FIELDS <fields,...>] SDF          => __DBSDF( .F., <(f)>, { <(fields)> } )
#command APPEND FROM <(f)> SDF [FIELDS <fields,...>]          => __DBSDF( .F., <(f)>, { <(fields)> } )
#command APPEND FROM <(f)> [FIELDS <fields,...>] DELIMITED [WITH <(d)>] => __DBDELIM( .F., <(f)>, <(d)>, { <(fields)> } )
#command APPEND FROM <(f)> DELIMITED [WITH <(d)>] [FIELDS <fields,...>] => __DBDELIM( .F., <(f)>, <(d)>, { <(fields)> } )
#command COPY STRUCTURE TO <(f)> [FIELDS <fields,...>] => __DBCOPYSTRUCT( <(f)>, { <(fields)> } )
#command COPY STRUCTURE EXTENDED TO <(f)>  => __DBCOPYXSTRUCT( <(f)> )
#command COPY STRUCTURE TO <(f)> EXTENDED  => __DBCOPYXSTRUCT( <(f)> )
#command CREATE <(f)> [FROM <(from)>] [VIA <rdd>] [ALIAS <a>] [<new: NEW>] ;
      => __DBCREATE( <(f)>, <(from)>, <rdd>, <.new.>, <(a)> )
#command DISPLAY STRUCTURE             => __DBSTRUCTSHOW()
#command DISPLAY STATUS                => __DBSTATUS()
#command LIST [<list,...>] [<off: OFF>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] TO FILE <(f)> ;
      => __DBLIST( <.off.>, { <{list}> }, .T., <{for}>, <{while}>, <next>, <rec>, <.rest.>, <(f)> )
#command LIST [<list,...>] [<off: OFF>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] TO PRINTER ;
      => __DBLIST( <.off.>, { <{list}> }, .T., <{for}>, <{while}>, <next>, <rec>, <.rest.>, NIL, .T. )
#command DISPLAY [<list,...>] [<off: OFF>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [<all: ALL>] TO FILE <(f)> ;
      => __DBLIST( <.off.>, { <{list}> }, <.all.>, <{for}>, <{while}>, <next>, <rec>, <.rest.>, <(f)> )
#command DISPLAY [<list,...>] [<off: OFF>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [<all: ALL>] TO PRINTER ;
      => __DBLIST( <.off.>, { <{list}> }, <.all.>, <{for}>, <{while}>, <next>, <rec>, <.rest.>, NIL, .T. )
#command TOTAL ON <key> TO <(f)> [FIELDS <fields,...>] [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL] ;
      => __DBTOTAL( <(f)>, <{key}>, { <(fields)> }, <{for}>, <{while}>, <next>, <rec>, <.rest.> )
#command UPDATE ON <key> FROM <(alias)> REPLACE <f1> WITH <x1> [, <fN> WITH <xN>] [<rand: RANDOM>] ;
      => __DBUPDATE( <(alias)>, <{key}>, <.rand.>, {|| _FIELD-><f1> := <x1> [, _FIELD-><fN> := <xN>]} )
#command JOIN WITH <(alias)> TO <(f)> [FOR <for>] [FIELDS <fields,...>] ;
      => __DBJOIN( <(alias)>, <(f)>, { <(fields)> }, <{for}> )
#command LIST STATUS                   => __DBSTATUS()
#command DISPLAY MEMORY                => __MSHOW()
#command LIST MEMORY                   => __MSHOW()
#command LIST STRUCTURE                => __DBSTRUCTSHOW()
#command ERASE <(f)>                   => FERASE( <(f)> )
#command DELETE FILE <(f)>             => FERASE( <(f)> )
#command RENAME <(a)> TO <(b)>         => FRENAME( <(a)>, <(b)> )
#command COPY FILE <(a)> TO <(b)>      => __COPYFILE( <(a)>, <(b)> )
#command RUN <*cmd*>                   => __RUN( #<cmd> )
#command RUN ( <c> )                   => __RUN( <c> )
#command ! <*cmd*>                     => __RUN( #<cmd> )
#command CLEAR ALL                     => __MCLEAR() ; DBCLOSEALL() ; SET( 23, .F. ) ; SET( 18, .F. )

/* Data entry: gets, READ and light-bar menus */
#command @ <row>, <col> GET <var> [PICTURE <pic>] [VALID <valid>] [WHEN <when>] [RANGE <lo>, <hi>] [COLOR <color>] [SEND <msg>] ;
      => AADD( GetList, __GET( {|_1| IIF( _1 == NIL, <var>, <var> := _1 )}, <"var">, <pic>, <{valid}>, <{when}>, <row>, <col>, <color> ) ) ;
         [; ATAIL( GetList ):postBlock := {|_1| RANGECHECK( _1, , <lo>, <hi> )}] [; ATAIL( GetList ):<msg>]
#command @ <row>, <col> SAY <say> [PICTURE <sp>] [COLOR <sc>] GET <*rest*> ;
      => @ <row>, <col> SAY <say> [PICTURE <sp>] [COLOR <sc>] ; @ ROW(), COL() + 1 GET <rest>
#command READ SAVE                     => READMODAL( GetList )
#command READ                          => READMODAL( GetList ) ; GetList := {}
#command CLEAR GETS                    => READKILL( .T. ) ; GetList := {}
#command @ <row>, <col> PROMPT <prompt> [MESSAGE <msg>] => __ATPROMPT( <row>, <col>, <prompt>, <msg> )
#command MENU TO <v>                   => <v> := __MENUTO( {|_1| IIF( _1 == NIL, <v>, <v> := _1 )}, <"v"> )
#command SET CONFIRM <x:ON,OFF,&>      => SET( 27, <(x)> )
#command SET CONFIRM (<x>)             => SET( 27, <x> )
#command SET INSERT <x:ON,OFF,&>       => SET( 29, <(x)> )
#command SET INSERT (<x>)              => SET( 29, <x> )
#command SET EXIT <x:ON,OFF,&>         => SET( 30, <(x)> )
#command SET EXIT (<x>)                => SET( 30, <x> )
#command SET DELIMITERS <x:ON,OFF,&>   => SET( 33, <(x)> )
#command SET DELIMITERS (<x>)          => SET( 33, <x> )
#command SET DELIMITERS TO <c>         => SET( 34, <c> )
#command SET DELIMITERS TO DEFAULT     => SET( 34, "::" )
#command SET DELIMITERS TO             => SET( 34, "::" )
#command SET WRAP <x:ON,OFF,&>         => SET( 35, <(x)> )
#command SET WRAP (<x>)                => SET( 35, <x> )
#command SET MESSAGE TO <n> [<c: CENTER, CENTRE>] => SET( 36, <n> ) ; SET( 37, <.c.> )
#command SET MESSAGE TO                => SET( 36, 0 ) ; SET( 37, .F. )
#command SET ESCAPE <x:ON,OFF,&>       => SET( 28, <(x)> )
#command SET ESCAPE (<x>)              => SET( 28, <x> )
#command CLEAR                         => __CLS() ; CLEAR GETS
#command INPUT [<msg>] TO <v>          => <v> := IIF( EMPTY( M->__INPUT := __ACCEPT( <msg> ) ), NIL, &( M->__INPUT ) )

/* Browsing the current table */
#command BROWSE                        => BROWSE()
#command BROWSE <t>, <l>, <b>, <r>     => BROWSE( <t>, <l>, <b>, <r> )
)";

}  // namespace

// Gives access to the header without copying it. The array has static storage, so the view stays
// valid for the whole run and the caller has nothing to free. The length comes from the array's
// size at compile time, less one for the terminating null that sizeof counts: a text of 3
// characters has a size of 4 and gives a view of 3. Without the subtraction the preprocessor would
// be handed a stray null character after the last rule. This works only while kHeader is an array;
// for a pointer, sizeof would give the pointer's size.
std::string_view StandardHeader() { return std::string_view(kHeader, sizeof kHeader - 1); }

}  // namespace xrt
