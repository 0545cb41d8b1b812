module machinesgo

go 1.19
