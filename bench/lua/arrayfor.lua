local a, n, sum = {}, 1000 * 1000, 0
for i = 1, n do a[#a + 1] = i end
for i = 1, n do sum = sum + a[i] end
print(sum)
