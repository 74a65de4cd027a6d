def main():
    s, i, n = "", 1, 20000 * 10
    while i <= n:
        s = s + "x"
        i = i + 1
    print(len(s))
main()
