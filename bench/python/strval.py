def main():
    total, i, n = 0, 1, 1000 * 1000
    while i <= n:
        total = total + float("%10d" % i)
        i = i + 1
    print(total)
main()
