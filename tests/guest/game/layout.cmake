# Lays out one game folder of the test game:
#   cmake -DEXE=program.exe -DBOOT=KBNA_468.21 -DCOLOUR=COLOUR.BIN -DOUT=folder -P layout.cmake
file(MAKE_DIRECTORY ${OUT}/S0)
file(COPY_FILE ${EXE} ${OUT}/${BOOT} ONLY_IF_DIFFERENT)
file(COPY_FILE ${COLOUR} ${OUT}/S0/COLOUR.BIN ONLY_IF_DIFFERENT)
string(ASCII 13 cr)
file(WRITE ${OUT}/SYSTEM.CNF.new
  "BOOT = cdrom:\\${BOOT};1${cr}\nTCB = 4${cr}\nEVENT = 10${cr}\nSTACK = 801FFFF0${cr}\n")
file(COPY_FILE ${OUT}/SYSTEM.CNF.new ${OUT}/SYSTEM.CNF ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}/SYSTEM.CNF.new)
