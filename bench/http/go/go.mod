module tallyvane/bench/http/go

go 1.19
