# One line per fuzz target: ampwise_fuzz_target(<Name> SOURCE <Name>.cpp DEPS <libraries>)
