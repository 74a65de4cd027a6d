def main():
    a = [[None] * 1000 for _ in range(16000)]
    print(len(a))
main()
