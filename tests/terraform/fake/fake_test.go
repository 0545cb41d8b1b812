package fake

import (
	"bufio"
	"context"
	"crypto/tls"
	"crypto/x509"
	"encoding/json"
	"fmt"
	"io"
	"net"
	"net/http"
	"net/url"
	"os"
	"strings"
	"sync"
	"testing"
	"time"
)

const apiHost = "api.platform.test"

// client is a Go HTTP client set up only from the environment the platform hands out, the way
// the provider is.
func client(t testing.TB, p *Platform) *http.Client {
	t.Helper()
	env := map[string]string{}
	for _, kv := range p.Env() {
		k, v, _ := strings.Cut(kv, "=")
		env[k] = v
	}
	proxyURL, err := url.Parse(env["HTTPS_PROXY"])
	if err != nil || env["https_proxy"] != env["HTTPS_PROXY"] {
		t.Fatalf("proxy variables %q / %q", env["HTTPS_PROXY"], env["https_proxy"])
	}
	pemBytes, err := os.ReadFile(env["SSL_CERT_FILE"])
	if err != nil {
		t.Fatal(err)
	}
	pool := x509.NewCertPool()
	if !pool.AppendCertsFromPEM(pemBytes) {
		t.Fatal("CA file holds no certificate")
	}
	return &http.Client{Timeout: 10 * time.Second, Transport: &http.Transport{
		Proxy:           http.ProxyURL(proxyURL),
		TLSClientConfig: &tls.Config{RootCAs: pool},
	}}
}

type result struct {
	status int
	ctype  string
	body   []byte
	err    error
}

func send(c *http.Client, method, rawURL, token string) result {
	req, err := http.NewRequest(method, rawURL, nil)
	if err != nil {
		return result{err: err}
	}
	if token != "" {
		req.Header.Set("Authorization", "Bearer "+token)
	}
	resp, err := c.Do(req)
	if err != nil {
		return result{err: err}
	}
	defer resp.Body.Close()
	b, err := io.ReadAll(resp.Body)
	return result{status: resp.StatusCode, ctype: resp.Header.Get("Content-Type"), body: b, err: err}
}

// api calls the platform as the provider does, with the current token.
func api(t *testing.T, c *http.Client, p *Platform, method, path string, q url.Values) result {
	t.Helper()
	u := "https://" + apiHost + BasePath + path
	if len(q) > 0 {
		u += "?" + q.Encode()
	}
	r := send(c, method, u, p.Token())
	if r.err != nil {
		t.Fatalf("%s %s: %v", method, path, r.err)
	}
	return r
}

func decode(t *testing.T, r result, out any) {
	t.Helper()
	if err := json.Unmarshal(r.body, out); err != nil {
		t.Fatalf("decode %s: %v", r.body, err)
	}
}

func TestProxyRouteWithGeneratedCA(t *testing.T) {
	p := Start(t)
	c := client(t, p)
	p.AddLocation(Location{Name: "loc1"})

	r := api(t, c, p, get, "/customers/"+DefaultCustomer+"/locations", nil)
	if r.status != 200 || r.ctype != "application/json" {
		t.Fatalf("locations: %d %q %s", r.status, r.ctype, r.body)
	}
	var locs struct {
		Currency  string
		Locations []map[string]any
	}
	decode(t, r, &locs)
	if locs.Currency != "EUR" || len(locs.Locations) != 1 || locs.Locations[0]["is_active"] != true {
		t.Errorf("locations answer %s", r.body)
	}

	// The refresh endpoint sits behind the same proxy under another host name.
	old := p.Token()
	r = send(c, get, p.RefreshURL, old)
	if r.err != nil || r.status != 200 || string(r.body) != p.Token() || p.Token() == old {
		t.Fatalf("refresh: %v %d %q (current %q)", r.err, r.status, r.body, p.Token())
	}
	if claims := jwtClaims(t, p.Token()); claims["exp"].(float64) < float64(time.Now().Add(24*time.Hour).Unix()) {
		t.Errorf("refreshed token expires too soon: %v", claims)
	}
	if got := p.ConnectTargets(); len(got) != 2 || got[0] != apiHost+":443" || got[1] != DefaultIdentityHost+":443" {
		t.Errorf("tunnels %v", got)
	}
	if calls := p.Calls(); len(calls) != 1 || calls[0].Host != apiHost || calls[0].Authorization() != "Bearer ***" {
		t.Errorf("calls %v", calls)
	}
	p.AssertAuthorized(t)

	// A client that does not trust the generated CA cannot get through.
	strict := &http.Client{Timeout: 5 * time.Second, Transport: &http.Transport{Proxy: c.Transport.(*http.Transport).Proxy}}
	if r := send(strict, get, "https://"+apiHost+BasePath+"/customers", p.Token()); r.err == nil ||
		!strings.Contains(r.err.Error(), "certificate") {
		t.Errorf("untrusted CA: %v", r.err)
	}
}

// A new tunnel resumes the TLS session of an earlier one, as a real server's connections do;
// each fresh connection below is a new tunnel with its own TLS configuration on the fake's side.
func TestNewTunnelsResumeSessions(t *testing.T) {
	p := Start(t)
	c := client(t, p)
	tr := c.Transport.(*http.Transport)
	tr.TLSClientConfig.ClientSessionCache = tls.NewLRUClientSessionCache(8)
	tr.DisableKeepAlives = true
	for _, host := range []string{apiHost, apiHost, DefaultIdentityHost, apiHost} {
		if r := send(c, get, "https://"+host+BasePath+"/customers", p.Token()); r.err != nil {
			t.Fatalf("%s: %v", host, r.err)
		}
	}
	// The first call to each host makes a full handshake; the two later ones to apiHost resume.
	if got, tunnels := p.ResumedTunnels(), len(p.ConnectTargets()); got != 2 || tunnels != 4 {
		t.Errorf("%d of %d tunnels resumed, want 2 of 4", got, tunnels)
	}
}

func jwtClaims(t *testing.T, tok string) map[string]any {
	t.Helper()
	parts := strings.Split(tok, ".")
	if len(parts) != 3 {
		t.Fatalf("token %q is not a compact JWT", tok)
	}
	raw, err := b64.DecodeString(parts[1])
	if err != nil {
		t.Fatal(err)
	}
	claims := map[string]any{}
	if err := json.Unmarshal(raw, &claims); err != nil {
		t.Fatal(err)
	}
	return claims
}

func TestProxyRefusesOtherPortsAndPlainRequests(t *testing.T) {
	p := Start(t)
	for _, req := range []string{
		"CONNECT " + apiHost + ":80 HTTP/1.1\r\nHost: " + apiHost + ":80\r\n\r\n",
		"GET http://" + apiHost + "/api/1/customers HTTP/1.1\r\nHost: " + apiHost + "\r\n\r\n",
	} {
		conn, err := net.Dial("tcp", strings.TrimPrefix(p.ProxyURL, "http://"))
		if err != nil {
			t.Fatal(err)
		}
		fmt.Fprint(conn, req)
		resp, err := http.ReadResponse(bufio.NewReader(conn), nil)
		conn.Close()
		if err != nil || resp.StatusCode < 400 {
			t.Errorf("%q: %v %v", strings.Fields(req)[:2], err, resp)
		}
	}
}

func TestTokenChecks(t *testing.T) {
	p := Start(t)
	c := client(t, p)
	path := "https://" + apiHost + BasePath + "/customers/" + DefaultCustomer + "/locations"
	first := p.Token()
	for _, tc := range []struct {
		name   string
		url    string
		token  func() string
		status int
	}{
		{"no token", path, func() string { return "" }, 401},
		{"unknown token", path, func() string { return makeJWT(time.Now().Add(time.Hour)) }, 401},
		{"current token", path, p.Token, 200},
		{"refresh with unknown token", p.RefreshURL, func() string { return "x.y.z" }, 401},
		{"refresh", p.RefreshURL, p.Token, 200},
		{"superseded token still valid", path, func() string { return first }, 200},
		{"refused token", path, func() string { p.RefuseToken(first); return first }, 401},
		{"refresh with refused token", p.RefreshURL, func() string { return first }, 401},
	} {
		if r := send(c, get, tc.url, tc.token()); r.err != nil || r.status != tc.status {
			t.Errorf("%s: %v %d %s", tc.name, r.err, r.status, r.body)
		}
	}
	rec := &recorder{}
	p.AssertAuthorized(rec)
	// The missing, unknown, superseded and refused tokens are all reported.
	if len(rec.errs) != 4 {
		t.Errorf("AssertAuthorized reported %d calls: %v", len(rec.errs), rec.errs)
	}
}

// recorder stands in for a *testing.T to see what an assertion reports.
type recorder struct{ errs []string }

func (r *recorder) Helper() {}
func (r *recorder) Errorf(format string, a ...any) {
	r.errs = append(r.errs, fmt.Sprintf(format, a...))
}

// seedWorld makes one location with an image and an external network.
func seedWorld(p *Platform) (imageID, netID int64) {
	p.AddLocation(Location{Name: "loc1", Prices: Prices{Mu: 1.5}})
	imageID = p.AddImage("loc1", Image{Name: "ubuntu", OsType: "Linux", BootDiskSize: 10})
	netID = p.AddExternalNetwork("loc1", ExternalNetwork{Name: "public"})
	return imageID, netID
}

func TestCloudspaceAndMachineLifecycle(t *testing.T) {
	p := Start(t)
	c := client(t, p)
	imageID, netID := seedWorld(p)
	p.Set(func(s *Settings) { s.DeployReads, s.DestroyedReads = 2, 1 })
	cust := "/customers/" + DefaultCustomer

	req, _ := http.NewRequest(post, "https://"+apiHost+BasePath+cust+"/cloudspaces",
		strings.NewReader(fmt.Sprintf(`{"firewall":{"custom":{},"external_network_id":%d,"private":false},"location":"loc1","name":"cs"}`, netID)))
	req.Header.Set("Authorization", "Bearer "+p.Token())
	req.Header.Set("Content-Type", "application/json")
	resp, err := c.Do(req)
	if err != nil || resp.StatusCode != 200 {
		t.Fatalf("create cloudspace: %v %v", err, resp)
	}
	var created struct {
		CloudspaceID string `json:"cloudspace_id"`
	}
	if err := json.NewDecoder(resp.Body).Decode(&created); err != nil || created.CloudspaceID == "" {
		t.Fatalf("create answer: %v %+v", err, created)
	}
	resp.Body.Close()
	csPath := cust + "/cloudspaces/" + created.CloudspaceID

	for _, want := range []string{StatusDeploying, StatusDeploying, StatusDeployed, StatusDeployed} {
		var info struct {
			Status            string
			ExternalNetworkIP string         `json:"external_network_ip"`
			ExternalNetworkID string         `json:"external_network_id"`
			ResourceLimits    map[string]any `json:"resource_limits"`
		}
		decode(t, api(t, c, p, get, csPath, nil), &info)
		if info.Status != want || info.ExternalNetworkIP == "" || info.ExternalNetworkID != fmt.Sprint(netID) ||
			info.ResourceLimits == nil {
			t.Fatalf("cloudspace info %+v, want status %s", info, want)
		}
	}

	q := url.Values{"name": {"vm1"}, "description": {"d"}, "memory": {"1024"}, "vcpus": {"1"},
		"image_id": {fmt.Sprint(imageID)}, "disk_size": {"0"}}
	var vm struct {
		VMID int64 `json:"vm_id"`
	}
	decode(t, api(t, c, p, post, csPath+"/vms", q), &vm)
	vmPath := fmt.Sprintf("%s/vms/%d", csPath, vm.VMID)
	if r := api(t, c, p, post, vmPath+"/external-nics", url.Values{"external_network_id": {fmt.Sprint(netID)}}); r.status != 200 {
		t.Fatalf("attach: %d %s", r.status, r.body)
	}
	var info struct {
		Disks []struct {
			DiskType string `json:"disk_type"`
			DiskSize int64  `json:"disk_size"`
		}
		NetworkInterfaces []struct {
			IPAddress string `json:"ip_address"`
			NetworkID int64  `json:"network_id"`
		} `json:"network_interfaces"`
	}
	decode(t, api(t, c, p, get, vmPath, nil), &info)
	if len(info.Disks) != 1 || info.Disks[0].DiskType != "BOOT" || info.Disks[0].DiskSize != 10 ||
		len(info.NetworkInterfaces) != 2 || info.NetworkInterfaces[1].NetworkID != netID {
		t.Errorf("machine info %+v", info)
	}
	var nics struct {
		Result []struct {
			IPAddress string `json:"ip_address"`
		}
	}
	decode(t, api(t, c, p, get, vmPath+"/external-nics", nil), &nics)
	if len(nics.Result) != 1 || !strings.HasSuffix(nics.Result[0].IPAddress, "/24") {
		t.Errorf("external NICs %+v", nics)
	}

	// The platform refuses to delete a cloudspace that still holds machines.
	del := url.Values{"permanently": {"true"}, "reason": {"terraform"}}
	if r := api(t, c, p, http.MethodDelete, csPath, del); r.status != 409 {
		t.Errorf("delete busy cloudspace: %d %s", r.status, r.body)
	}
	if r := api(t, c, p, http.MethodDelete, vmPath, url.Values{"permanently": {"true"}}); r.status != 200 {
		t.Fatalf("delete machine: %d %s", r.status, r.body)
	}
	var vms struct{ Result []any }
	decode(t, api(t, c, p, get, csPath+"/vms", nil), &vms)
	if len(vms.Result) != 0 {
		t.Errorf("machines after delete: %v", vms.Result)
	}
	if r := api(t, c, p, http.MethodDelete, csPath, del); r.status != 200 {
		t.Fatalf("delete cloudspace: %d %s", r.status, r.body)
	}
	var gone struct{ Status string }
	decode(t, api(t, c, p, get, csPath, nil), &gone)
	if gone.Status != StatusDestroyed {
		t.Errorf("status after delete %q", gone.Status)
	}
	if r := api(t, c, p, get, csPath, nil); r.status != 404 {
		t.Errorf("destroyed cloudspace: %d", r.status)
	}

	p.AssertOps(t, "createCloudspace", "getCloudspaceInfo", "getCloudspaceInfo", "getCloudspaceInfo", "getCloudspaceInfo",
		"createVirtualMachine", "attachExternalNetworksVirtualMachine", "getVirtualMachineInfo",
		"listExternalNetworksVirtualMachine", "deleteCloudspace", "deleteVirtualMachine",
		"listCloudspaceVirtualMachines", "deleteCloudspace", "getCloudspaceInfo", "getCloudspaceInfo")
	p.AssertOpsInOrder(t, "createVirtualMachine", "deleteVirtualMachine", "getCloudspaceInfo")
	p.AssertAuthorized(t)
	p.AssertKnownParams(t)
	AssertNoOverlap(t, p.Calls())
}

// A parent lists the cloudspaces nested in it, with the address each took on its network, and
// only those: not itself, not a sibling on the external network, not one whose deletion began.
func TestNestedCloudspaces(t *testing.T) {
	p := Start(t)
	_, netID := seedWorld(p)
	parent := p.SeedCloudspace(t, "loc1", "parent", netID)
	other := p.SeedCloudspace(t, "loc1", "other", netID)
	cust := "/customers/" + DefaultCustomer
	var made struct {
		ID string `json:"cloudspace_id"`
	}
	p.DoJSON(t, post, cust+"/cloudspaces", map[string]any{"location": "loc1", "name": "inner",
		"private_network": "10.9.0.0/16", "firewall": map[string]any{"parent_cloudspace_id": parent, "private": true}}, &made)
	var info struct {
		ExternalNetworkIP string `json:"external_network_ip"`
		ExternalNetworkID string `json:"external_network_id"`
	}
	p.DoJSON(t, get, cust+"/cloudspaces/"+made.ID, nil, &info)
	if info.ExternalNetworkIP == "" || info.ExternalNetworkID != "" {
		t.Fatalf("nested cloudspace info %+v", info)
	}
	type child struct {
		CloudspaceID      string `json:"cloudspace_id"`
		IPInParentNetwork string `json:"ip_in_parent_network"`
		Name              string `json:"name"`
		PrivateNetwork    string `json:"private_network"`
	}
	children := func(id string) []child {
		var out struct{ Result []child }
		p.DoJSON(t, get, cust+"/cloudspaces/"+id+"/nested-cloudspaces", nil, &out)
		return out.Result
	}
	want := []child{{made.ID, info.ExternalNetworkIP, "inner", "10.9.0.0/16"}}
	if got := children(parent); fmt.Sprint(got) != fmt.Sprint(want) {
		t.Errorf("children of the parent %+v, want %+v", got, want)
	}
	for _, id := range []string{other, made.ID} {
		if got := children(id); len(got) != 0 {
			t.Errorf("children of %s: %+v", id, got)
		}
	}
	p.DoJSON(t, del, cust+"/cloudspaces/"+made.ID+"?permanently=true", nil, nil)
	if got := children(parent); len(got) != 0 {
		t.Errorf("children after the delete %+v", got)
	}
	if status, _ := p.Do(get, cust+"/cloudspaces/nope/nested-cloudspaces", nil); status != 404 {
		t.Errorf("children of an unknown cloudspace: %d", status)
	}
}

func TestFaults(t *testing.T) {
	p := Start(t)
	c := client(t, p)
	path := "/customers/" + DefaultCustomer + "/locations"

	p.FailNth("listCustomerLocations", 2, 503, "busy")
	for i, want := range []int{200, 503, 200} {
		if r := api(t, c, p, get, path, nil); r.status != want || (want == 503 && string(r.body) != "busy") {
			t.Errorf("call %d: %d %s, want %d", i+1, r.status, r.body, want)
		}
	}

	// A client retries a request whose reused connection closes, so the drop is seen on a
	// fresh connection.
	p.Inject(Fault{Op: "listCustomerLocations", Drop: true})
	if r := send(client(t, p), get, "https://"+apiHost+BasePath+path, p.Token()); r.err == nil {
		t.Errorf("dropped call answered %d", r.status)
	}
	if r := api(t, c, p, get, path, nil); r.status != 200 {
		t.Errorf("after drop: %d", r.status)
	}
	if calls := p.Calls(); !calls[len(calls)-2].Dropped || calls[len(calls)-2].Status != 0 {
		t.Errorf("dropped call recorded as %v", calls[len(calls)-2])
	}

	p.Inject(Fault{Op: RefreshOp, Status: 500, Body: "down"})
	if r := send(c, get, p.RefreshURL, p.Token()); r.err != nil || r.status != 500 {
		t.Errorf("refresh fault: %v %d", r.err, r.status)
	}

	// A delayed answer is held back at least that long.
	p.ResetCalls()
	p.Inject(Fault{Op: "listCustomerLocations", Delay: 100 * time.Millisecond})
	if r := api(t, c, p, get, path, nil); r.status != 200 {
		t.Errorf("delayed call: %d", r.status)
	}
	delayed := p.Calls()
	if len(delayed) != 1 || !delayed[0].Faulted || delayed[0].Answered.Sub(delayed[0].Arrived) < 100*time.Millisecond {
		t.Fatalf("delayed call %v", delayed)
	}

	// Two held calls in flight at once are caught by the overlap check; the call before them,
	// made on its own, is not. Both are held until both have arrived, however long the second
	// one's new connection takes.
	hold := NewHold()
	p.Inject(Fault{Op: "listCustomerLocations", Times: 2, Hold: hold})
	var wg sync.WaitGroup
	results := make([]result, 2)
	for i := range results {
		wg.Add(1)
		go func(i int) { defer wg.Done(); results[i] = send(c, get, "https://"+apiHost+BasePath+path, p.Token()) }(i)
	}
	ctx, cancel := context.WithTimeout(context.Background(), 30*time.Second)
	defer cancel()
	_, arrived := p.AwaitCalls(ctx, func(calls []Call) bool { return len(calls) == 3 }) // one delayed, two held
	hold.Release()
	wg.Wait()
	if !arrived {
		t.Fatalf("held calls did not both arrive: %v", p.Calls())
	}
	for i, r := range results {
		if r.err != nil || r.status != 200 {
			t.Errorf("held call %d: %v %d", i+1, r.err, r.status)
		}
	}
	calls := p.Calls("listCustomerLocations")
	if len(calls) != 3 || !calls[1].Faulted || !calls[2].Faulted {
		t.Fatalf("calls %v", calls)
	}
	rec := &recorder{}
	AssertNoOverlap(rec, calls)
	if len(rec.errs) != 1 {
		t.Errorf("overlap check reported %v", rec.errs)
	}

	// A fault's status answers in place of the operation's own answer; with TakeEffect the
	// operation is carried out first, as behind a gateway that lost the platform's answer.
	objectspaces := "/customers/" + DefaultCustomer + "/objectspaces"
	p.AddLocation(Location{Name: "loc1"})
	for _, acted := range []bool{false, true} {
		before := len(p.Inventory(DefaultCustomer))
		p.Inject(Fault{Op: "createObjectspace", Status: 502, ContentType: "text/html", Body: "<html>bad gateway</html>",
			TakeEffect: acted})
		r := api(t, c, p, post, objectspaces, url.Values{"location": {"loc1"}, "name": {fmt.Sprint("behind-gateway-", acted)}})
		if r.status != 502 || string(r.body) != "<html>bad gateway</html>" {
			t.Errorf("TakeEffect %v: answered %d %s", acted, r.status, r.body)
		}
		if made := len(p.Inventory(DefaultCustomer)) - before; made != map[bool]int{false: 0, true: 1}[acted] {
			t.Errorf("TakeEffect %v: %d objectspaces made", acted, made)
		}
	}
}

// AwaitCalls returns once a call it waits for has its answer decided, and reports a wait that
// the context ends.
func TestAwaitCalls(t *testing.T) {
	p := Start(t)
	c := client(t, p)
	hold := NewHold()
	p.Inject(Fault{Op: "listCustomerLocations", Hold: hold})
	done := make(chan result)
	go func() {
		done <- send(c, get, "https://"+apiHost+BasePath+"/customers/"+DefaultCustomer+"/locations", p.Token())
	}()
	ctx, cancel := context.WithTimeout(context.Background(), 30*time.Second)
	defer cancel()
	if calls, ok := p.AwaitCalls(ctx, func(calls []Call) bool { return len(calls) == 1 }); !ok || calls[0].Status != 0 {
		t.Fatalf("arrival: %v %v", ok, calls)
	}
	answered := func(calls []Call) bool { return len(calls) == 1 && !calls[0].Answered.IsZero() }
	short, cancelShort := context.WithCancel(context.Background())
	cancelShort()
	if _, ok := p.AwaitCalls(short, answered); ok {
		t.Errorf("a held call counted as answered")
	}
	hold.Release()
	calls, ok := p.AwaitCalls(ctx, answered)
	if r := <-done; !ok || r.status != 200 || calls[0].Status != 200 {
		t.Errorf("answer: %v %v, client saw %d %v", ok, calls, r.status, r.err)
	}
}

// TestOperationChecks drives the router in-process: what the platform refuses, and a few
// state rules that provider scenarios lean on.
func TestOperationChecks(t *testing.T) {
	p := Start(t)
	imageID, netID := seedWorld(p)
	cs := p.SeedCloudspace(t, "loc1", "cs", netID)
	vm := p.SeedMachine(t, cs, "vm", imageID)
	os1 := p.SeedObjectspace(t, "loc1", "store")
	cust := "/customers/" + DefaultCustomer
	csP := cust + "/cloudspaces/" + cs
	for _, tc := range []struct {
		method, path string
		status       int
	}{
		{get, "/customers/nobody/cloudspaces", 404},
		{get, "/customers//cloudspaces", 404},
		{get, cust + "/cloudspaces/nope", 404},
		{get, csP + "/vms/abc", 404},
		{get, fmt.Sprintf("%s/vms/%d", csP, vm+1), 404},
		{http.MethodPatch, csP, 405},
		{get, cust + "/nothing", 404},
		{put, csP + "/name", 400},
		{put, csP + "/name?name=renamed", 200},
		{get, cust + "/cloudspaces?include_deleted=yes", 400},
		{post, csP + "/vms?name=x&description=x&memory=1&vcpus=one&image_id=1", 400},
		{post, fmt.Sprintf("%s/vms?name=x&description=x&memory=1&vcpus=1&image_id=%d", csP, imageID+100), 404},
		{put, csP + "/default-gateway?gateway=192.168.1.11", 204},
		{post, csP + "/anti-affinity-groups?group_id=g1&spread=2", 200},
		{post, csP + "/anti-affinity-groups?group_id=g1&spread=2", 409},
		{post, fmt.Sprintf("%s/anti-affinity-groups/g1/vms?vm_id=%d", csP, vm), 200},
		{del, fmt.Sprintf("%s/anti-affinity-groups/g1/vms/%d", csP, vm+1), 404},
		{post, csP + "/objectspaces?objectspace_id=" + os1, 200},
		{del, csP + "/objectspaces?objectspace_id=" + os1, 200},
		{del, csP + "/objectspaces?objectspace_id=" + os1, 404},
		{post, cust + "/objectspaces/" + os1 + "/buckets/b1?limit=0", 200},
		{put, cust + "/objectspaces/" + os1 + "/b1/bucket-limit?limit=5", 200},
		{put, cust + "/objectspaces/" + os1 + "/b2/bucket-limit?limit=5", 404},
		{get, cust + "/locations/elsewhere/disks/1", 404},
		{del, "/alpha" + cust + "/dns-records?domain_name=a.test&record_type=A", 404},
	} {
		if status, body := p.Do(tc.method, tc.path, nil); status != tc.status {
			t.Errorf("%s %s: %d %s, want %d", tc.method, tc.path, status, body, tc.status)
		}
	}

	var group struct {
		Vms []struct {
			VMID int64 `json:"vm_id"`
		}
	}
	p.DoJSON(t, get, csP+"/anti-affinity-groups/g1/vms", nil, &group)
	if len(group.Vms) != 1 || group.Vms[0].VMID != vm {
		t.Errorf("group members %+v", group)
	}

	// The DNS list answers the first page only, every number as text.
	for i := 0; i < 30; i++ {
		p.SeedDNSRecord(t, fmt.Sprintf("h%02d.example.test", i), "A", url.Values{"value": {"192.0.2.1"}, "priority": {"0"}})
	}
	var page struct {
		Data       []map[string]any
		Pagination map[string]int
	}
	p.DoJSON(t, get, "/alpha"+cust+"/dns-records", nil, &page)
	if len(page.Data) != 25 || page.Pagination["count"] != 30 || page.Data[0]["priority"] != "0" || page.Data[0]["vm_id"] != "" {
		t.Errorf("DNS page: %d records, pagination %v, first %v", len(page.Data), page.Pagination, page.Data[0])
	}
	// What search keeps, and pages under a cap, as the settings say.
	p.SeedDNSRecord(t, "alias.example.test", "CNAME", url.Values{"value": {"h07.example.test"}})
	for _, c := range []struct {
		search     DNSSearch
		maxPage    int
		query      string
		got, count int
		first      string
	}{
		{SearchDomainName, 0, "search=h07&limit=100", 1, 1, "h07.example.test"},
		{SearchValue, 0, "search=h07&limit=100", 1, 1, "alias.example.test"},
		{SearchIgnored, 0, "search=h07&limit=100", 31, 31, "h00.example.test"},
		{SearchIgnored, 4, "search=h07&limit=100&start_after=28", 3, 31, "h28.example.test"},
	} {
		p.Set(func(s *Settings) { s.DNSSearch, s.DNSMaxPageSize = c.search, c.maxPage })
		p.DoJSON(t, get, "/alpha"+cust+"/dns-records?"+c.query, nil, &page)
		if len(page.Data) != c.got || page.Pagination["count"] != c.count || page.Data[0]["domain_name"] != c.first {
			t.Errorf("search %d, cap %d, %s: %d records, pagination %v, first %v", c.search, c.maxPage, c.query,
				len(page.Data), page.Pagination, page.Data[0])
		}
	}
	p.Set(func(s *Settings) { s.DNSSearch, s.DNSMaxPageSize = SearchDomainName, 0 })

	// Deleting a permanently deleted objectspace's bucket target is not found.
	p.DoJSON(t, del, cust+"/objectspaces/"+os1+"?permanently=true", nil, nil)
	if status, _ := p.Do(get, cust+"/objectspaces/"+os1, nil); status != 404 {
		t.Errorf("deleted objectspace answered %d", status)
	}
}

// BenchmarkStartAndFirstCall measures a platform's start and the first call through a fresh
// tunnel (CA and leaf certificate generation, TLS handshake).
func BenchmarkStartAndFirstCall(b *testing.B) {
	for i := 0; i < b.N; i++ {
		p, err := New(Options{Dir: b.TempDir()})
		if err != nil {
			b.Fatal(err)
		}
		if r := send(client(b, p), get, "https://"+apiHost+BasePath+"/customers/"+DefaultCustomer+"/locations", p.Token()); r.status != 200 {
			b.Fatalf("first call: %v %d", r.err, r.status)
		}
		p.Close()
	}
}
