// ? and ?? written to standard output directly (through OUTSTD), for
// programs that run as filters with their output redirected.
#ifndef _SIMPLEIO_CH
#define _SIMPLEIO_CH

#command ? [<list,...>]   => OUTSTD( [<list>] ) ; OUTSTD( CHR( 10 ) )
#command ?? [<list,...>]  => OUTSTD( [<list>] )

#endif
