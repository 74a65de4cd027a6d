local a, n, x, m = {}, 200 * 1000, 1, 524287
for i = 1, n do
  x = (x * 4093 + 13) % m
  a[#a + 1] = string.format("k%10d", x)
end
table.sort(a)
print(tonumber(a[100000]:sub(2)))
