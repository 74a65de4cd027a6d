local a, n = {}, 1000 * 1000
for i = 1, n do a[#a + 1] = i end
local sum = 0
for i = 1, #a do sum = sum + a[i] end
print(sum)
