package fake

import (
	"crypto/rand"
	"encoding/base64"
	"encoding/json"
	"net/http"
	"strings"
	"time"
)

var b64 = base64.RawURLEncoding

// makeJWT builds a compact JWT with the given expiry. Its signature is random bytes: nothing on
// the client side verifies it.
func makeJWT(exp time.Time) string {
	nonce := make([]byte, 12)
	sig := make([]byte, 32)
	_, _ = rand.Read(nonce)
	_, _ = rand.Read(sig)
	header, _ := json.Marshal(map[string]string{"alg": "HS256", "typ": "JWT"})
	claims, _ := json.Marshal(map[string]any{
		"iss": "fake-identity",
		"sub": "terraform-tests",
		"iat": time.Now().Unix(),
		"exp": exp.Unix(),
		"jti": b64.EncodeToString(nonce),
	})
	return b64.EncodeToString(header) + "." + b64.EncodeToString(claims) + "." + b64.EncodeToString(sig)
}

func (p *Platform) issueLocked(exp time.Time) string {
	tok := makeJWT(exp)
	p.tokens[tok] = &token{exp: exp}
	return tok
}

// Token is the current token: the last one issued by the refresh endpoint, or the initial one.
// Hand it to the provider as client_jwt.
func (p *Platform) Token() string {
	p.mu.Lock()
	defer p.mu.Unlock()
	return p.current
}

// IssueToken makes a new token with the given expiry the current one and returns it (use an
// expiry within 12 hours to make the provider renew it at once).
func (p *Platform) IssueToken(exp time.Time) string {
	p.mu.Lock()
	defer p.mu.Unlock()
	p.current = p.issueLocked(exp)
	return p.current
}

// RefuseToken makes both the API and the refresh endpoint answer 401 to tok from now on.
func (p *Platform) RefuseToken(tok string) {
	p.mu.Lock()
	defer p.mu.Unlock()
	if t, ok := p.tokens[tok]; ok {
		t.refused = true
	} else {
		p.tokens[tok] = &token{refused: true}
	}
}

// bearer returns the token of an "Authorization: Bearer <token>" header.
func bearer(h http.Header) (string, bool) {
	v := h.Get("Authorization")
	const prefix = "Bearer "
	if !strings.HasPrefix(v, prefix) || len(v) == len(prefix) {
		return "", false
	}
	return v[len(prefix):], true
}

// authorizeLocked checks the call's bearer token and notes on the call whether it was the
// current one. A token is accepted when the platform issued it, it has not expired and it was
// not refused.
func (p *Platform) authorizeLocked(c *Call) bool {
	tok, ok := bearer(c.Header)
	if !ok {
		return false
	}
	c.Token = tok
	c.TokenCurrent = tok == p.current
	t, known := p.tokens[tok]
	return known && !t.refused && time.Now().Before(t.exp)
}

// refreshLocked answers the token-refresh endpoint.
func (p *Platform) refreshLocked(c *Call) response {
	if c.Method != http.MethodGet {
		return errorf(http.StatusMethodNotAllowed, "method %s not allowed", c.Method)
	}
	if !p.authorizeLocked(c) {
		return errorf(http.StatusUnauthorized, "invalid or missing bearer token")
	}
	p.current = p.issueLocked(time.Now().Add(p.settings.TokenLifetime))
	return response{status: http.StatusOK, contentType: "text/plain", raw: []byte(p.current)}
}
