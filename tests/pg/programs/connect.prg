// Connects with the command form of the setting and uses a server table.
PROCEDURE Main(cConn)
   SET CONNECTION TO cConn
   ? PGConnection() == cConn
   DBCREATE("viaset", {{"A", "N", 3, 0}}, "PGSQL")
   USE viaset VIA "PGSQL"
   APPEND BLANK
   REPLACE A WITH 5
   ? A, LastRec()
RETURN
