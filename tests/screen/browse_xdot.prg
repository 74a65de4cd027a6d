// BROWSE at the dot prompt over a shared table: the user edits a quantity
// through the GET and deletes a record while another process appends two
// records, which show once the browse reads its rows again; the dot prompt
// ends on Esc and the table holds the changes. Run as a program, the same
// commands.
//! tty-size: 44x14
//! tty-shell: "$XRT" "$SRC/browse_shared_setup.mod.prg"
//! tty-tool: xdot
//! tty-text: USE shop SHARED
//! tty-keys: Enter
//! tty-text: BROWSE
//! tty-keys: Enter
//! tty-wait: Record 1/5
//! tty-keys: Down Right Enter C-y
//! tty-text: 25
//! tty-keys: Enter DC
//! tty-wait: <Deleted>
//! tty-shell: "$XRT" "$SRC/browse_shared_append.mod.prg"
//! tty-wait: Item 7
//! tty-screen
//! tty-keys: Escape
//! tty-shell: sleep 0.5
//! tty-text: QUIT
//! tty-keys: Enter
//! tty-shell: sleep 0.3; "$XRT" "$SRC/browse_shared_check.mod.prg"
PROCEDURE Main
   DBCREATE("shop", {{"ITEM", "C", 12, 0}, {"QTY", "N", 4, 0}})
   USE shop SHARED
   BROWSE
   ? LastRec(), QTY, Deleted()
RETURN
// expect: ITEM           QTY                                                              
// expect:                
// expect:                                                                                 
// expect:          0    0 .F.
