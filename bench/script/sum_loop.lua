-- Sum of 1..1e8 in a loop; prints the CPU seconds it took.
local start = os.clock()
local s = 0
for i = 1, 1e8 do s = s + i end
print(string.format("%.6f %d", os.clock() - start, math.floor(s) % 4294967296))
