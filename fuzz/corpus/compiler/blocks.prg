// Codeblocks: parameters, outer locals while the routine runs and after it
// has returned, blocks made inside blocks.
PROCEDURE Main
   LOCAL n := 1, b := {|x| n += x }
   LOCAL aBlocks
   Eval(b, 10)
   ? n                                    // expect:         11
   aBlocks := MakeCounters()
   ? Eval(aBlocks[1])                     // expect:        101
   ? Eval(aBlocks[1])                     // expect:        102
   ? Eval(aBlocks[2])                     // expect:        103
   ? Eval({|a, b| a * b }, 6, 7)          // expect:         42
   ? Eval(Adder(5), 2)                    // expect:          7
   ? Eval(Eval({|| {|| n * 2 } }))        // expect:         22
   ? ValType(b)                           // expect: B
RETURN

// Two blocks on one local: both see every change, after the return too.
FUNCTION MakeCounters()
   LOCAL nCount := 100
RETURN { {|| ++nCount }, {|| ++nCount } }

FUNCTION Adder(nBase)
RETURN {|x| nBase + x }
