// The numbers of the settings that SET( nSetting [, xNewValue ] ) reads and
// changes. Each names one setting of the run-time system.
#ifndef _SET_CH
#define _SET_CH

#define _SET_EXACT        1   // exact string comparison (logical)
#define _SET_FIXED        2   // fixed decimals in number display (logical)
#define _SET_DECIMALS     3   // decimals shown (number)
#define _SET_DATEFORMAT   4   // date picture, as "mm/dd/yy" (text)
#define _SET_EPOCH        5   // first year of two-digit years (number)
#define _SET_PATH         6   // folders searched for files (text)
#define _SET_DEFAULT      7   // folder of new files (text)

#define _SET_EXCLUSIVE    8   // tables opened exclusively (logical)
#define _SET_SOFTSEEK     9   // a failed seek stops at the next key (logical)
#define _SET_UNIQUE      10   // new indexes keep one key per value (logical)
#define _SET_DELETED     11   // navigation skips deleted records (logical)

#define _SET_CANCEL      12   // Alt-C ends the program (logical)
#define _SET_DEBUG       13
#define _SET_TYPEAHEAD   14   // size of the keyboard queue (number)

#define _SET_COLOR       15   // colour string (text)
#define _SET_CURSOR      16   // cursor shape (number)
#define _SET_CONSOLE     17   // ? and ?? reach the screen (logical)
#define _SET_ALTERNATE   18   // ? and ?? reach the alternate file (logical)
#define _SET_ALTFILE     19   // the alternate file (text)
#define _SET_DEVICE      20   // "SCREEN" or "PRINTER" for @ ... SAY (text)
#define _SET_EXTRA       21
#define _SET_EXTRAFILE   22
#define _SET_PRINTER     23   // ? and ?? reach the printer (logical)
#define _SET_PRINTFILE   24   // the printer file or device (text)
#define _SET_MARGIN      25   // left margin of printed lines (number)

#define _SET_BELL        26   // a bell at the end of an entry field (logical)
#define _SET_CONFIRM     27   // a full entry field waits for Enter (logical)
#define _SET_ESCAPE      28   // Esc ends READ (logical)
#define _SET_INSERT      29   // insert mode in entry fields (logical)
#define _SET_EXIT        30   // Up and Down leave the first and last field (logical)
#define _SET_INTENSITY   31   // entry fields in the enhanced colour (logical)
#define _SET_SCOREBOARD  32   // READ shows its status on row 0 (logical)
#define _SET_DELIMITERS  33   // entry fields between delimiters (logical)
#define _SET_DELIMCHARS  34   // the two delimiter characters (text)

#define _SET_WRAP        35   // menu selection wraps round (logical)
#define _SET_MESSAGE     36   // row of menu messages (number)
#define _SET_MCENTER     37   // menu messages centred (logical)
#define _SET_SCROLLBREAK 38

#define _SET_AUTOPEN     45   // opening a table opens its production index (logical)
#define _SET_AUTORDER    46   // order chosen after such an open (number)

#define _SET_COUNT       46   // the highest setting number

#endif
