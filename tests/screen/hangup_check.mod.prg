// Reads back what hangup.prg left in its table.
PROCEDURE Main
   USE people
   ?? LTrim( Str( RecCount() ) ), RTrim( name )
RETURN
