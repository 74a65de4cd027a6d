// Included by preprocessor.prg.
#define GREETING "hello from defs.ch"
#define SQUARE(x)  ((x) * (x))
