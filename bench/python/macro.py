def main():
    scope = {"x": 1}
    total, i, n = 0, 1, 10000 * 10
    while i <= n:
        total = total + eval("x + " + str(i) + " * 2", scope)
        i = i + 1
    print(total)
main()
