def main():
    n, s = 1000 * 1000, 0
    a = [None] * n
    for i in range(n):
        a[i] = i + 1
    for i in range(n):
        s += a[i]
    print(s)
main()
