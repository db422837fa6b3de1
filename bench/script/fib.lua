-- fib(32) by plain recursion; prints the CPU seconds it took.
local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end
local start = os.clock()
local r = fib(32)
print(string.format("%.6f %d", os.clock() - start, r))
