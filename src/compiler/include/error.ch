// Values of the error object's SEVERITY and GENCODE.
#ifndef _ERROR_CH
#define _ERROR_CH

// Severity
#define ES_WHOCARES      0
#define ES_WARNING       1
#define ES_ERROR         2   // every error the run-time system raises
#define ES_CATASTROPHIC  3

// Generic codes
#define EG_ARG           1   // argument error
#define EG_BOUND         2   // bound (range) error
#define EG_STROVERFLOW   3   // string too long
#define EG_NUMOVERFLOW   4   // numeric overflow
#define EG_ZERODIV       5   // division by zero
#define EG_NUMERR        6   // numeric error
#define EG_SYNTAX        7   // syntax error in a macro
#define EG_COMPLEXITY    8   // operation too complex
#define EG_MEM          11   // out of memory
#define EG_NOFUNC       12   // undefined function
#define EG_NOMETHOD     13   // no such method
#define EG_NOVAR        14   // no such variable
#define EG_NOALIAS      15   // no such alias
#define EG_NOVARMETHOD  16   // no such instance variable
#define EG_BADALIAS     17   // alias with invalid characters
#define EG_DUPALIAS     18   // alias already in use
#define EG_CREATE       20   // a file cannot be created
#define EG_OPEN         21   // a file cannot be opened
#define EG_CLOSE        22   // a file cannot be closed
#define EG_READ         23   // read error
#define EG_WRITE        24   // write error
#define EG_PRINT        25   // printer error
#define EG_UNSUPPORTED  30   // operation not supported
#define EG_LIMIT        31   // limit exceeded
#define EG_CORRUPTION   32   // corruption detected
#define EG_DATATYPE     33   // wrong data type
#define EG_DATAWIDTH    34   // wrong data width
#define EG_NOTABLE      35   // work area not in use
#define EG_NOORDER      36   // work area not indexed
#define EG_SHARED       37   // exclusive use required
#define EG_UNLOCKED     38   // lock required
#define EG_READONLY     39   // write not allowed
#define EG_APPENDLOCK   40   // append lock failed
#define EG_LOCK         41   // lock failed

#endif
