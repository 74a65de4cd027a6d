local function counter()
  local x = 0
  return function() x = x + 1; return x end
end
local b = counter()
for i = 1, 1000 * 1000 do b() end
print(b())
