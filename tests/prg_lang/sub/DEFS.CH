// Constants of the program, in a subfolder reached by a DOS path.
#define APP_TITLE "Ledger"
#define APP_ROWS  3
