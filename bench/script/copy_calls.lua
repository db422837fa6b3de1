-- 5,000,000 calls of string.sub into a local; prints the CPU seconds and the last length.
local sub = string.sub
local start = os.clock()
local t
for i = 1, 5e6 do t = sub("abcdef", 2, 4) end
print(string.format("%.6f %d", os.clock() - start, #t))
