// Positions in each row of DBSTRUCT() and of the array DBCREATE() takes.
#ifndef _DBSTRUCT_CH
#define _DBSTRUCT_CH

#define DBS_NAME   1   // field name
#define DBS_TYPE   2   // "C", "N", "D", "L" or "M"
#define DBS_LEN    3   // width
#define DBS_DEC    4   // decimals

#define DBS_ALEN   4   // elements in a row

#endif
