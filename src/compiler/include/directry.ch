// Positions in each row of the array DIRECTORY() answers.
#ifndef _DIRECTRY_CH
#define _DIRECTRY_CH

#define F_NAME   1   // file name
#define F_SIZE   2   // size in bytes
#define F_DATE   3   // date of the last change
#define F_TIME   4   // time of the last change, "hh:mm:ss"
#define F_ATTR   5   // attributes: "A", "R", "D" ...

#define F_LEN    5   // elements in a row

#endif
