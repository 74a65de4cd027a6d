def main():
    total, i, n = 0, 1, 10000 * 1000
    while i <= n:
        total = total + i
        i = i + 1
    print(total)
main()
