// A standard-library HTTP server for the benchmark: GET / does the same work
// as tallyvane's (a host identity marshalled to JSON, sealed with
// AES-256-GCM, Base64 in a JSON envelope, one access-log line written per
// request to a file opened for appending).
//
//	go run main.go <port> <access log>
package main

import (
	"crypto/aes"
	"crypto/cipher"
	"encoding/base64"
	"encoding/json"
	"fmt"
	"net/http"
	"os"
	"strconv"
	"time"
)

type hostInfo struct {
	MacAddresses []string `json:"mac_addresses"`
	UUID         string   `json:"uuid"`
}

type envelope struct {
	Encrypted string `json:"encrypted"`
}

type accessLine struct {
	Time      string `json:"time"`
	ID        string `json:"id"`
	RemoteIP  string `json:"remote_ip"`
	Host      string `json:"host"`
	Method    string `json:"method"`
	URI       string `json:"uri"`
	UserAgent string `json:"user_agent"`
	Status    int    `json:"status"`
	Error     string `json:"error"`
	Latency   int64  `json:"latency"`
	Human     string `json:"latency_human"`
	BytesIn   int64  `json:"bytes_in"`
	BytesOut  int64  `json:"bytes_out"`
}

func main() {
	if len(os.Args) != 3 {
		fmt.Fprintln(os.Stderr, "usage: server <port> <access log>")
		os.Exit(2)
	}
	log, err := os.OpenFile(os.Args[2], os.O_WRONLY|os.O_APPEND|os.O_CREATE, 0o644)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	// Benchmark-only settings of the right sizes; never a deployment's.
	block, _ := aes.NewCipher([]byte("bench-key-bench-key-bench-key-32"))
	gcm, _ := cipher.NewGCM(block)
	nonce := []byte("bench-nonce!")
	aad := []byte("bench-associated-data-of-33-bytes")
	info := hostInfo{[]string{"52:54:00:12:34:56"}, "4c4c4544-0042-3510-8052-b4c04f4e4d32"}

	http.HandleFunc("/", func(w http.ResponseWriter, r *http.Request) {
		start := time.Now()
		plain, _ := json.Marshal(info)
		sealed := gcm.Seal(nil, nonce, plain, aad)
		body, _ := json.Marshal(envelope{base64.StdEncoding.EncodeToString(sealed)})
		body = append(body, '\n')
		w.Header().Set("Content-Type", "application/json; charset=UTF-8")
		w.Header().Set("Vary", "Origin")
		w.Header().Set("Content-Length", strconv.Itoa(len(body)))
		w.Write(body)
		latency := time.Since(start)
		line, _ := json.Marshal(accessLine{
			Time: start.Format(time.RFC3339), ID: r.Header.Get("X-Request-ID"),
			RemoteIP: r.RemoteAddr, Host: r.Host, Method: r.Method, URI: r.RequestURI,
			UserAgent: r.UserAgent(), Status: 200, Latency: latency.Nanoseconds(),
			Human: latency.String(), BytesIn: r.ContentLength, BytesOut: int64(len(body)),
		})
		log.Write(append(line, '\n'))
	})
	if err := http.ListenAndServe("127.0.0.1:"+os.Args[1], nil); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
}
