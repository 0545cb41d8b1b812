// Terraform's value codec (go-cty msgpack) on the payload schema_bench writes: decode and
// re-encode, best of several runs, in milliseconds.
package main

import (
	"flag"
	"fmt"
	"io/ioutil"
	"os"
	"time"

	ctyjson "github.com/zclconf/go-cty/cty/json"
	ctymsgpack "github.com/zclconf/go-cty/cty/msgpack"
)

func main() {
	dir := flag.String("dir", ".", "directory holding state.msgpack and state.type.json")
	runs := flag.Int("runs", 10, "runs")
	flag.Parse()
	data, err := ioutil.ReadFile(*dir + "/state.msgpack")
	check(err)
	tj, err := ioutil.ReadFile(*dir + "/state.type.json")
	check(err)
	ty, err := ctyjson.UnmarshalType(tj)
	check(err)
	best := time.Duration(1<<63 - 1)
	for i := 0; i < *runs; i++ {
		start := time.Now()
		v, err := ctymsgpack.Unmarshal(data, ty)
		check(err)
		out, err := ctymsgpack.Marshal(v, ty)
		check(err)
		if el := time.Since(start); el < best {
			best = el
		}
		if len(out) == 0 {
			panic("empty")
		}
	}
	fmt.Printf("%.3f\n", float64(best.Nanoseconds())/1e6)
}

func check(err error) {
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
}
