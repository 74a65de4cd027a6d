// MENU TO over @ PROMPT: arrows, SET WRAP, first letters, Esc, and a start
// value out of range.
//! stdin: \x18\x18\r\x18\r\x05\x18\rb\x1b
PROCEDURE Main
   LOCAL nChoice := 1
   Prompts()
   // expect:  Add
   // expect:  Browse
   // expect:  Quit
   MENU TO nChoice
   ? nChoice                            // expect:          3
   SET WRAP ON
   Prompts()
   // expect:  Add
   // expect:  Browse
   // expect:  Quit
   MENU TO nChoice
   ? nChoice                            // expect:          1
   SET WRAP OFF
   Prompts()
   // expect:  Add
   // expect:  Browse
   // expect:  Quit
   MENU TO nChoice
   ? nChoice                            // expect:          2
   Prompts()
   // expect:  Add
   // expect:  Browse
   // expect:  Quit
   MENU TO nChoice
   ? nChoice                            // expect:          2
   Prompts()
   // expect:  Add
   // expect:  Browse
   // expect:  Quit
   MENU TO nChoice
   ? nChoice                            // expect:          0
   nChoice := 9
   Prompts()
   // expect:  Add
   // expect:  Browse
   // expect:  Quit
   KEYBOARD Chr(13)
   MENU TO nChoice
   ? nChoice                            // expect:          1
   MENU TO nChoice
   ? nChoice                            // expect:          0
RETURN

PROCEDURE Prompts
   @ 1, 1 PROMPT "Add"    MESSAGE "Add a record"
   @ 2, 1 PROMPT "Browse" MESSAGE "Look through the records"
   @ 3, 1 PROMPT "Quit"
RETURN
