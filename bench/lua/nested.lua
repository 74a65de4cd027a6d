local a = {}
for i = 1, 16000 do local r = {} for j = 1, 1000 do r[j] = false end a[i] = r end
print(#a)
