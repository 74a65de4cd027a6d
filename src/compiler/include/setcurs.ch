/* Cursor shapes for SETCURSOR(). */

#ifndef _SETCURS_CH
#define _SETCURS_CH

#define SC_NONE       0   /* hidden */
#define SC_NORMAL     1   /* underline */
#define SC_INSERT     2   /* lower half */
#define SC_SPECIAL1   3   /* full block */
#define SC_SPECIAL2   4   /* upper half */

#endif
