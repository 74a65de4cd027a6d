// Shorthands most programs use: truth words, type tests by name, default
// values for parameters and a conditional assignment.
#ifndef _COMMON_CH
#define _COMMON_CH

#define TRUE   .T.
#define FALSE  .F.
#define YES    .T.
#define NO     .F.

// The type of a value, tested by name.
#translate ISNIL( <v> )        => ( <v> == NIL )
#translate ISARRAY( <v> )      => ( VALTYPE( <v> ) == "A" )
#translate ISBLOCK( <v> )      => ( VALTYPE( <v> ) == "B" )
#translate ISCHARACTER( <v> )  => ( VALTYPE( <v> ) $ "CM" )
#translate ISDATE( <v> )       => ( VALTYPE( <v> ) == "D" )
#translate ISLOGICAL( <v> )    => ( VALTYPE( <v> ) == "L" )
#translate ISMEMO( <v> )       => ( VALTYPE( <v> ) == "M" )
#translate ISNUMBER( <v> )     => ( VALTYPE( <v> ) == "N" )
#translate ISOBJECT( <v> )     => ( VALTYPE( <v> ) == "O" )

// DEFAULT nWidth TO 10, cFill TO " ": each variable that is NIL gets its value.
#xcommand DEFAULT <v1> TO <x1> [, <vN> TO <xN>] ;
      => IF <v1> == NIL ; <v1> := <x1> ; END [; IF <vN> == NIL ; <vN> := <xN> ; END]

// UPDATE nTotal IF lNew TO nTotal + 1: the assignment only when the condition holds.
#command UPDATE <v> IF <cond> TO <x> => IF <cond> ; <v> := <x> ; END

#endif
