module cloudspacesbench

go 1.19
