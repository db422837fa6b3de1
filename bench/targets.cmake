# One line per benchmark: ampwise_bench(<name> DEPS <libraries>)
