/* How editing a get ended: the values of oGet:exitState. */
#define GE_NOEXIT   0   /* still editing */
#define GE_UP       1   /* to the previous get */
#define GE_DOWN     2   /* to the next get */
#define GE_TOP      3   /* to the first get */
#define GE_BOTTOM   4   /* to the last get */
#define GE_ENTER    5   /* Enter, or typing ran past the end */
#define GE_WRITE    6   /* end the READ, keeping the values */
#define GE_ESCAPE   7   /* end the READ, this get undone */
#define GE_WHEN     8   /* its WHEN refused it */
