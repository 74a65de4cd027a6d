/* Indexes of the pairs of a colour setting, for COLORSELECT(). */

#ifndef _COLOR_CH
#define _COLOR_CH

#define CLR_STANDARD    0   /* text, SAY */
#define CLR_ENHANCED    1   /* the active GET, the selected item */
#define CLR_BORDER      2
#define CLR_BACKGROUND  3
#define CLR_UNSELECTED  4   /* GETs not being edited */

#endif
