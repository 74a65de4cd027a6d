// 32,000 arrays of 1,000 elements made at once.
PROCEDURE Main
   ? Len(Array(32000, 1000))
RETURN
