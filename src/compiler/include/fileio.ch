// Values for the low-level file functions FOPEN, FCREATE, FSEEK and FERROR.
#ifndef _FILEIO_CH
#define _FILEIO_CH

// FSEEK origins
#define FS_SET         0   // from the start of the file
#define FS_RELATIVE    1   // from the current position
#define FS_END         2   // from the end of the file

// FOPEN access
#define FO_READ        0
#define FO_WRITE       1
#define FO_READWRITE   2

// FOPEN sharing, added to the access
#define FO_COMPAT      0   // as FO_DENYNONE here
#define FO_EXCLUSIVE  16
#define FO_DENYWRITE  32
#define FO_DENYREAD   48
#define FO_DENYNONE   64
#define FO_SHARED     64

// FCREATE attributes
#define FC_NORMAL      0
#define FC_READONLY    1
#define FC_HIDDEN      2
#define FC_SYSTEM      4

// What FOPEN and FCREATE answer on failure
#define F_ERROR      (-1)

#endif
