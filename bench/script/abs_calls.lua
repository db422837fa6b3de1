-- 10,000,000 calls of abs added into a local; prints the CPU seconds and the sum modulo 2^32.
local abs = math.abs
local start = os.clock()
local s = 0
for i = 1, 1e7 do s = s + abs(i) end
print(string.format("%.6f %d", os.clock() - start, math.floor(s) % 4294967296))
