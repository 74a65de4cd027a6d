local s, t, total, n = "", "abcdefghijklmnopqrstuvwxyz", 0, 1000 * 1000
for i = 1, n do
  local k = i % 25 + 1
  s = (s .. t:sub(k, k + 1)):sub(2, 16)
  total = total + #s
end
print(total)
