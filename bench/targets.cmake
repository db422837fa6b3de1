# One line per benchmark: ampwise_bench(<name> DEPS <libraries>)
ampwise_bench(fontservice DEPS ampwise_graphics)
