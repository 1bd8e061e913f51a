# Build-time switches that take one layer of the fast path out, so that what
# each saves can be measured again (docs/fast-path.md has the figures and the
# commands). The output stays the same bytes with any of them on; they are
# for measuring, not for use. Set for the whole tree, so that the tests,
# fuzzers and benchmarks build the same conversion as the tool.
set(M2Q_FAST_PATH_SWITCHES
    LEAN_ROAD           "the common line of plain decimals converted from its characters"
    AVX2                "the whole-line classification's AVX2 version where the processor has AVX2"
    LEAN_REST           "no lean road offered while the log's lines come without DVL readings"
    TIME_COUNTER        "the time column's whole seconds kept, on the lean road"
    BLOCK_LINES         "the tool's common lines converted where they stand in the read block"
    BLOCK_LOOP          "the tool's common lines of a read block converted in one loop"
    PREFIX_MEMO         "the GNSS prefix's numbers, kept from the last line"
    PREFIX_COLUMNS_MEMO "the columns made from the GNSS prefix, kept with it"
    TABLE_COSINE        "the latitude's cosine from a table, the exact one where unproven"
    DVL_MEMO            "the DVL uncertainty's text, kept with its bits"
    CONSTANT_TEXTS      "the constants' texts, made once"
    FIELD_TEXTS         "fields printed as read, copied from the line"
    DIGIT_BLOCK         "the scan's 16-byte block path for plain decimals"
    IN_PLACE            "the tool's lines scanned where they stand, in the reader's slack"
    PARTIAL_CLEAR       "the line buffer cleared only as far as the last read wrote"
    BLOCK_READER        "the log read in 1 MiB blocks instead of by fgets"
    OUTPUT_BLOCK        "the output gathered in a 1 MiB block of the tool's own, not a text stream"
    WRITER_THREAD       "the tool's output blocks written on a thread of their own"
)
list(LENGTH M2Q_FAST_PATH_SWITCHES cSwitchWords)
math(EXPR iLast "${cSwitchWords} - 1")
foreach(i RANGE 0 ${iLast} 2)
    math(EXPR iText "${i} + 1")
    list(GET M2Q_FAST_PATH_SWITCHES ${i} szSwitch)
    list(GET M2Q_FAST_PATH_SWITCHES ${iText} szText)
    option(M2Q_FAST_NO_${szSwitch} "Build without ${szText} (for measuring)" OFF)
    if(M2Q_FAST_NO_${szSwitch})
        add_compile_definitions(M2Q_FAST_NO_${szSwitch})
    endif()
endforeach()
