/* ACHOICE: the states its user function is called in, and the answers
   that function gives. */

#ifndef _ACHOICE_CH
#define _ACHOICE_CH

/* States (first argument of the user function) */
#define AC_IDLE        0   /* no key is waiting */
#define AC_HITTOP      1   /* a move up from the first item */
#define AC_HITBOTTOM   2   /* a move down from the last item */
#define AC_EXCEPT      3   /* a key the list does not handle itself */
#define AC_NOITEM      4   /* nothing in the list can be chosen */

/* Answers of the user function */
#define AC_ABORT       0   /* end, ACHOICE answers 0 */
#define AC_SELECT      1   /* end, ACHOICE answers the current item */
#define AC_CONT        2   /* go on */
#define AC_GOTO        3   /* go to the next item starting with the key's letter */

#define AC_REDRAW      4   /* draw the list again, then go on */

#endif
