// The preprocessor: #define, #include, conditions, #command and #translate
// with every match and result marker.
//! file: defs.ch
#include "defs.ch"

#define DEBUG
#define LIMIT 3
#define MAX(a, b)  IIF((a) > (b), (a), (b))

#ifdef DEBUG
   #define MODE "debug"
#else
   #define MODE "release"
#endif
#ifndef DEBUG
   #error DEBUG must be defined here
#endif
#undef DEBUG
#ifdef DEBUG
   #error DEBUG was undefined
#endif

// Regular, list, restricted and logify markers; an optional clause.
#command SHOW <x> [LABEL <l>] [<up: UPPER, LOWER>] => QOUT( Shown( <x>, <l>, <"up">, <.up.> ) )
// Dumb, normal and smart stringify, blockify; a repeating optional clause.
#command DUMB <n> [, <nN>]         => QOUT( #<n> [ + "|" + #<nN>] )
#command TEXTS <list,...>          => QOUT( Joined( { <"list"> } ) )
#command NAMES <(a)> [, <(b)>]     => QOUT( <(a)> [ + "/" + <(b)>] )
#command RUN <blk>                 => QOUT( Eval( <{blk}> ) )
#command WILD <*rest*>             => QOUT( #<rest> )
#xcommand EXACTWORD                => QOUT( "exact" )
#translate TWICE( <x> )            => ( (<x>) * 2 )
#translate @@<x>                   => ( <x> + 100 )

PROCEDURE Main
   ? GREETING                              // expect: hello from defs.ch
   ? SQUARE(1 + 2)                         // expect:          9
   ? MAX(4, LIMIT)                         // expect:          4
   ? MODE                                  // expect: debug
   SHOW 1 + 1                              // expect: 2 NIL  .F.
   SHOW "a" LABEL "lab"                    // expect: a lab  .F.
   SHOW "b" UPPER                          // expect: b NIL UPPER .T.
   SHOW "c" LOWER LABEL "l"                // expect: c l LOWER .T.
   DUMB x + 1                              // expect: x + 1
   DUMB a, b + c, d                        // expect: a|b + c|d
   TEXTS 1, "two", three                   // expect: 1,"two",three
   NAMES cust.dbf                          // expect: cust.dbf
   NAMES ("paren" + "thesis"), "quoted"    // expect: parenthesis/quoted
   RUN 6 * 7                               // expect:         42
   WILD anything at all, even ( this       // expect: anything at all, even ( this
   EXACTWORD                               // expect: exact
   ? TWICE(21)                             // expect:         42
   ? @@1                                   // expect:        101
   ? "no ; split"                          // expect: no ; split
   ? 1 + ;
     2                                     // expect:          3
   /* a comment
      over two lines */
   ? "after the comment"                   // expect: after the comment
* an old comment line
&& another
RETURN

FUNCTION Shown(x, l, up, isUp)
RETURN Str2(x) + " " + Str2(l) + " " + IIF(up == NIL, "", up) + " " + IIF(isUp, ".T.", ".F.")

STATIC FUNCTION Str2(v)
   IF v == NIL
      RETURN "NIL"
   ELSEIF ValType(v) == "N"
      RETURN LTrim(Str(v))
   ENDIF
RETURN v

FUNCTION Joined(a)
   LOCAL i, s := ""
   FOR i := 1 TO Len(a)
      s += IIF(i > 1, ",", "") + a[i]
   NEXT
RETURN s
