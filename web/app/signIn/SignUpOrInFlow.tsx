import { type FormEvent, useEffect, useId, useState } from 'react';
import { useSignIn } from '../../shared/signIn/hooks';
import { SignInError, type SignInUser } from '../../data/signIn/signInClient';
import './signUpOrInFlow.css';

export interface FlowSuccessDetail {
  user: SignInUser;
  firstSeen: boolean;
  sessionJwt: string;
  refreshJwt: string;
}

export interface FlowErrorDetail {
  errorMessage: string;
}

interface SignUpOrInFlowProps {
  flowId: 'sign-up-or-in';
  theme?: 'dark' | 'light';
  /**
   * The signed-in answer. It may answer (or promise) false when what follows
   * the sign-in failed, which lets the form be sent again; otherwise the form
   * stays disabled until the screen leaves.
   */
  onSuccess?: (event: CustomEvent<FlowSuccessDetail>) => void | boolean | Promise<boolean | void>;
  onError?: (event: CustomEvent<FlowErrorDetail>) => void;
}

interface Fields {
  email: string;
  name: string;
  password: string;
}

type FieldErrors = Partial<Record<keyof Fields, string>>;

const emailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

const nameRequired = 'Name is required';

/** The form's own checks; the name only once it is asked for. */
export function validateSignUpOrIn(fields: Fields, { askName }: { askName: boolean }): FieldErrors {
  const errors: FieldErrors = {};
  if (!emailPattern.test(fields.email.trim())) errors.email = 'Please enter a valid email address';
  if (askName && fields.name.trim() === '') errors.name = nameRequired;
  if (fields.password.length < 8) errors.password = 'Password must be at least 8 characters';
  return errors;
}

/** The service's answer to a sign-in without a name for an address it does not know. */
function isNewAddress(error: unknown): boolean {
  return error instanceof SignInError && error.status === 400 && error.message === nameRequired;
}

/**
 * The sign-up-or-in flow: one form that signs an existing account in with
 * its e-mail address and password, and asks for a name only when the
 * service answers that the address is new. Refusals of the service (bad
 * input, wrong password) stay inside the form; a failure to reach the
 * service is reported through `onError`.
 */
export function SignUpOrInFlow({
  flowId,
  theme = 'dark',
  onSuccess,
  onError,
}: SignUpOrInFlowProps) {
  const client = useSignIn();
  const id = useId();
  const [fields, setFields] = useState<Fields>({ email: '', name: '', password: '' });
  const [errors, setErrors] = useState<FieldErrors>({});
  const [formError, setFormError] = useState('');
  const [submitting, setSubmitting] = useState(false);
  // The service has signed the person in: the form is not sent again.
  const [signedIn, setSignedIn] = useState(false);
  // Whether the address was found new, so the account needs a name.
  const [askName, setAskName] = useState(false);

  useEffect(() => {
    if (askName) document.getElementById(`${id}-name`)?.focus();
  }, [askName, id]);

  const change = (key: keyof Fields) => (event: { target: { value: string } }) => {
    setFields((current) => ({ ...current, [key]: event.target.value }));
    setErrors((current) => ({ ...current, [key]: undefined }));
    setFormError('');
    // Another address may belong to an existing account: try it without a name first.
    if (key === 'email') setAskName(false);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (submitting || signedIn) return;
    const found = validateSignUpOrIn(fields, { askName });
    setErrors(found);
    setFormError('');
    if (Object.keys(found).length > 0) return;
    setSubmitting(true);
    try {
      const result = await client.signUpOrIn({
        email: fields.email.trim(),
        name: askName ? fields.name.trim() : '',
        password: fields.password,
      });
      setSignedIn(true);
      const followed = await onSuccess?.(new CustomEvent('success', { detail: result }));
      if (followed === false) setSignedIn(false);
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : '';
      if (!askName && isNewAddress(error)) {
        setAskName(true);
      } else if (error instanceof SignInError && error.status !== undefined && error.status < 500) {
        setFormError(message || 'Authentication failed. Please try again.');
      } else {
        onError?.(new CustomEvent('error', { detail: { errorMessage: message } }));
      }
    } finally {
      setSubmitting(false);
    }
  };

  const field = (key: keyof Fields, label: string, type: string, autoComplete: string) => (
    <div className="signin-field">
      <label htmlFor={`${id}-${key}`}>{label}</label>
      <input
        id={`${id}-${key}`}
        name={key}
        type={type}
        autoComplete={autoComplete}
        value={fields[key]}
        onChange={change(key)}
        aria-invalid={errors[key] ? true : undefined}
        aria-describedby={errors[key] ? `${id}-${key}-error` : undefined}
      />
      {errors[key] && (
        <p className="signin-field-error" id={`${id}-${key}-error`}>
          {errors[key]}
        </p>
      )}
    </div>
  );

  return (
    <form
      className={`signin-flow signin-flow--${theme}`}
      data-flow-id={flowId}
      onSubmit={submit}
      noValidate
    >
      <h1 className="signin-title">Sign up or sign in</h1>
      {field('email', 'Email', 'email', 'email')}
      {askName && (
        <>
          <p className="signin-note" role="status">
            This address is new: tell us your name to create your account.
          </p>
          {field('name', 'Name', 'text', 'name')}
        </>
      )}
      {field('password', 'Password', 'password', askName ? 'new-password' : 'current-password')}
      {formError && (
        <p className="signin-form-error" role="alert">
          {formError}
        </p>
      )}
      <button className="signin-submit" type="submit" disabled={submitting || signedIn}>
        {submitting || signedIn ? 'Signing in…' : 'Continue'}
      </button>
    </form>
  );
}
