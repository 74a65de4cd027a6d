local a, n, x, m = {}, 1000 * 1000, 1, 524287
for i = 1, n do
  x = (x * 4093 + 13) % m
  a[#a + 1] = x
end
table.sort(a)
print(a[1] + a[500000] + a[n])
