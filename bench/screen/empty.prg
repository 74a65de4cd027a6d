// Takes the screen and draws nothing: what starting and ending cost.
PROCEDURE Main
   DispBegin()
   @ 0, 0 SAY ""
   DispEnd()
RETURN
