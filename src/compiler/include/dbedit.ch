/* DBEDIT: the states its user function is called in, and its answers. */

#ifndef _DBEDIT_CH
#define _DBEDIT_CH

/* States (first argument of the user function) */
#define DE_IDLE        0   /* the browse is drawn and no key is waiting */
#define DE_HITTOP      1   /* a move up from the first record */
#define DE_HITBOTTOM   2   /* a move down from the last record */
#define DE_EMPTY       3   /* the work area shows no record */
#define DE_EXCEPT      4   /* a key the browse does not handle itself */

/* Answers of the user function */
#define DE_ABORT       0   /* end DBEDIT */
#define DE_CONT        1   /* go on */
#define DE_REFRESH     2   /* read and draw every row again, then go on */

#endif
